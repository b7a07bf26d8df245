package demo

data class User(val name: String, var age: Int = 0)

fun greet(user: User?): String {
    val name = user?.name ?: "nobody"
    return "Hello, $name and ${user?.age}!"
}

object Registry {
    private val users = mutableListOf<User>()
    fun add(u: User) = users.add(u)
}

fun main() {
    val list = listOf(1, 2, 3).map { it * 2 }
    when (list.size) {
        3 -> println(greet(User("Ann")))
        else -> println(0x1F)
    }
}
