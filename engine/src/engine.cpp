// The context engine has no shared state of its own; its modules live in the folders beside this
// file.
