package demo

import scala.collection.mutable

/** Doc comment */
sealed trait Shape { def area: Double }
case class Circle(r: Double) extends Shape { def area = math.Pi * r * r }

object Main extends App {
  val shapes: List[Shape] = List(Circle(1.0))
  implicit val ordering: Ordering[Shape] = Ordering.by(_.area)
  shapes.foreach { s => println(s"area: ${s.area}%.2f") }
  val m = mutable.Map("a" -> 1)
  def twice[A](f: A => A)(x: A): A = f(f(x))
  println(twice[Int](_ + 1)(0x10))
}
