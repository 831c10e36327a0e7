// A small console program for the .NET metadata tests (build.sh builds it): it references
// the library beside it and System.Xml, and embeds one resource.
using System;
using System.Reflection;
using System.Xml;
using Demo.Greeting;

[assembly: AssemblyVersion("2.0.0.0")]

namespace Demo.App
{
    public static class Program
    {
        public static int Main(string[] args)
        {
            var document = new XmlDocument();
            document.LoadXml("<greeting/>");
            Console.WriteLine(new Greeter().Greet(document.DocumentElement.Name));
            return args.Length;
        }
    }
}
