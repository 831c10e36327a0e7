// A small strong-named library for the .NET metadata tests (build.sh builds it).
using System;
using System.Reflection;

[assembly: AssemblyVersion("1.2.3.4")]

namespace Demo.Greeting
{
    public class Greeter
    {
        public string Greet(string name) { return Helper.Prefix + name; }

        public class Options
        {
            public bool Loud;
        }
    }

    internal static class Helper
    {
        public const string Prefix = "Hello, ";
    }

    public interface IShape
    {
        double Area();
    }

    public struct Point
    {
        public int X;
        public int Y;
    }

    public enum Color
    {
        Red,
        Green,
    }
}
