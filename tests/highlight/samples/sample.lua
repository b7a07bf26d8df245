-- A comment
local M = {}

--[[ A long
comment ]]
function M.greet(name, ...)
  local args = { ... }
  if name == nil then
    return "nobody"
  end
  return string.format("Hello, %s (%d)", name, #args)
end

local t = setmetatable({}, { __index = M })
for i = 1, 10, 2 do
  print(i, t.greet("x"), [[long string]])
end

return M
