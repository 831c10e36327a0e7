#!/usr/bin/env python3
"""Checks JSON Lines strictly: every line one JSON document, no repeated key in an object,
no NaN or infinity, valid UTF-8; with a schema, every document validates against it
(draft 2020-12, python3-jsonschema). Prints one line per problem; prints nothing and exits 0
when every line is sound. Usage: json_check.py FILE [SCHEMA]
With --names SCHEMA, prints instead every key that the schema names under "properties",
one per line, sorted."""
import json
import sys


def no_duplicates(pairs):
    seen = set()
    for key, _ in pairs:
        if key in seen:
            raise ValueError("repeated key %r" % key)
        seen.add(key)
    return dict(pairs)


def no_constants(name):
    raise ValueError("non-finite number %s" % name)


def schema_names(schema):
    names = set()
    stack = [schema]
    while stack:
        x = stack.pop()
        if isinstance(x, dict):
            names.update(x.get("properties", {}).keys())
            stack.extend(x.values())
        elif isinstance(x, list):
            stack.extend(x)
    return sorted(names)


def main():
    if sys.argv[1] == "--names":
        with open(sys.argv[2], encoding="utf-8") as f:
            print("\n".join(schema_names(json.load(f))))
        return 0
    path = sys.argv[1]
    validator = None
    if len(sys.argv) > 2:
        import jsonschema
        with open(sys.argv[2], encoding="utf-8") as f:
            schema = json.load(f)
        jsonschema.Draft202012Validator.check_schema(schema)
        validator = jsonschema.Draft202012Validator(schema)
    problems = 0
    with open(path, "rb") as f:
        data = f.read()
    if data and not data.endswith(b"\n"):
        print("the output does not end with a newline")
        problems += 1
    for number, raw in enumerate(data.splitlines(), 1):
        try:
            text = raw.decode("utf-8")
            doc = json.loads(text, object_pairs_hook=no_duplicates, parse_constant=no_constants)
        except (ValueError, UnicodeDecodeError) as e:
            print("line %d: %s" % (number, e))
            problems += 1
            continue
        if validator is not None:
            for error in validator.iter_errors(doc):
                where = "/".join(str(p) for p in error.absolute_path)
                print("line %d: %s: %s" % (number, where, error.message[:300]))
                problems += 1
                if problems > 50:
                    return 1
    return 1 if problems else 0


sys.exit(main())
