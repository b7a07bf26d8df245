defmodule Demo.Greeter do
  @moduledoc """
  Greets people.
  """
  use GenServer

  @spec greet(String.t()) :: String.t()
  def greet(name) when is_binary(name) do
    "Hello, #{name}!"
  end

  defp count(list), do: Enum.reduce(list, 0, fn _, acc -> acc + 1 end)

  def run do
    [1, 2, 3]
    |> Enum.map(&(&1 * 2))
    |> count()
    |> IO.inspect(label: :result)
    ~r/ab+c/i
  end
end
