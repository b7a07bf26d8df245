const std = @import("std");

/// Doc comment
pub const Point = struct {
    x: i32,
    y: i32 = 0,

    pub fn add(self: Point, other: Point) Point {
        return .{ .x = self.x + other.x, .y = self.y + other.y };
    }
};

pub fn main() !void {
    const stdout = std.io.getStdOut().writer();
    var p = Point{ .x = 1 };
    p = p.add(.{ .x = 2, .y = 3 });
    try stdout.print("{d} {d}\n", .{ p.x, p.y });
    const mask: u8 = 0b1010;
    _ = mask;
}
