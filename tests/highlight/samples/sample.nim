# A comment
import strutils, sequtils

type
  Shape = ref object of RootObj
  Circle = ref object of Shape
    radius: float

method area(s: Shape): float {.base.} = 0.0
method area(c: Circle): float = PI * c.radius * c.radius

proc greet(name: string = "world"): string =
  result = "Hello, " & name & "!"

let shapes: seq[Shape] = @[Circle(radius: 1.0)]
for s in shapes:
  echo formatFloat(s.area, ffDecimal, 2), greet()
echo """long
string""", 'c', 0x1F
