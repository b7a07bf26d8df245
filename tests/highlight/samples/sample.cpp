/*
 * Sample text whose lines the search filter tests read, alter at random and search with grammar
 * patterns.
 */
#include <vector>
#include "local.hpp"

namespace demo {

template <typename T>
class Stack : public Base<T> {
 public:
  explicit Stack(std::size_t capacity) : items_(capacity) {}
  void push(const T& value) override { items_.push_back(value); }
  [[nodiscard]] auto size() const noexcept -> std::size_t { return items_.size(); }

 private:
  std::vector<T> items_;
};

constexpr double kRatio = 1.5e-3;
// The inner quotes need no escapes, as only a closing parenthesis followed by a quote ends it.
auto raw = R"(raw "string" here)";
auto lambda = [&](int x) mutable { return x * 2; };

}  // namespace demo

int main() {
  demo::Stack<int> stack{16};
  stack.push(42);
  if (stack.size() != 1u) throw std::runtime_error("bad");
  return static_cast<int>(stack.size());
}
