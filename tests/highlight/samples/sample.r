# A comment
library(stats)

greet <- function(name = "world", ...) {
  msg <- paste0("Hello, ", name, "!")
  if (nchar(msg) > 10L) {
    message(msg)
  }
  invisible(msg)
}

df <- data.frame(x = 1:10, y = rnorm(10))
fit <- lm(y ~ x, data = df)
result <- sapply(df$x, function(v) v^2) %>% sum()
TRUE && NA || NULL
