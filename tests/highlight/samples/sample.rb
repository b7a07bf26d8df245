# frozen_string_literal: true
require 'json'

module Demo
  class Greeter < Base
    attr_reader :name

    def initialize(name = "world")
      @name = name
      @@count ||= 0
    end

    def greet(times: 1)
      times.times { |i| puts "Hello, #{@name} #{i}!" }
      :done
    end
  end
end

text = <<~HEREDOC
  indented #{1 + 2}
HEREDOC
puts Demo::Greeter.new.greet(times: 2) if text =~ /ind(en)ted/i
