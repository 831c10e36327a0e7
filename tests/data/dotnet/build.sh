#!/bin/sh
# Rebuilds the .NET assemblies used by the metadata tests with Mono's C# compiler (Debian 12:
# mono-mcs): a strong-named library (demo-test-key.snk is a key made for these tests only,
# `openssl genrsa 1024 | openssl rsa -outform MS`) and a console program that references it
# and System.Xml and embeds hello.txt. Each build gets a new MVID, so the golden files
# change with a rebuild. The results are committed so that the tests need no compiler.
set -e
cd "$(dirname "$0")"
mcs -target:library -keyfile:demo-test-key.snk -out:Greeting.dll Greeting.cs
mcs -target:exe -r:Greeting.dll -r:System.Xml.dll -resource:hello.txt,Demo.App.hello.txt \
    -out:Hello.exe Hello.cs
