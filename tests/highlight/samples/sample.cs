using System;
using System.Collections.Generic;

namespace Demo
{
    /// <summary>A documented class.</summary>
    public sealed class Greeter : IGreeter
    {
        private readonly List<string> _names = new();
        public string Prefix { get; init; } = "Hello";

        public async Task<int> GreetAsync(string name, int count = 1)
        {
            var text = $"{Prefix}, {name}! {count:D2}";
            await Console.Out.WriteLineAsync(text);
            return name?.Length ?? 0;
        }
    }
}
