import 'dart:async';

/// Doc comment.
abstract class Shape {
  double get area;
}

class Circle extends Shape {
  final double radius;
  Circle(this.radius);
  @override
  double get area => 3.14159 * radius * radius;
}

Future<void> main() async {
  final shapes = <Shape>[Circle(1)];
  for (final s in shapes) {
    print('Area: ${s.area.toStringAsFixed(2)} $s');
  }
  await Future.delayed(const Duration(milliseconds: 10));
  var n = null ?? 0x1F;
}
