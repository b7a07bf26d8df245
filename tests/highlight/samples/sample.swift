import Foundation

protocol Shape {
    var area: Double { get }
}

struct Circle: Shape {
    let radius: Double
    var area: Double { .pi * radius * radius }
}

enum Result<T> {
    case ok(T), failure(String)
}

func describe(_ shapes: [Shape]) -> String {
    let total = shapes.reduce(0) { $0 + $1.area }
    return "Total: \(total)"
}

let c = Circle(radius: 2)
print(describe([c]))
// comment
guard let first = [1, 2].first else { fatalError() }
