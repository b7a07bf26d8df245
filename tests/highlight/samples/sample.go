package main

import (
	"fmt"
	"strings"
)

// Shape has an area.
type Shape interface {
	Area() float64
}

type Rect struct{ W, H float64 }

func (r Rect) Area() float64 { return r.W * r.H }

func main() {
	shapes := []Shape{Rect{2, 3}}
	for i, s := range shapes {
		fmt.Printf("%d: %.2f\n", i, s.Area())
	}
	msg := `raw
string`
	ch := make(chan int, 1)
	go func() { ch <- len(strings.Fields(msg)) }()
	fmt.Println(<-ch, 'x', 0x1F)
}
