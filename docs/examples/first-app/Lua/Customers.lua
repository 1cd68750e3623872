-- window: first-app/Lua/Customers.lua
-- A table sheet over the customers table: the grid asks for each cell it shows, the sheet
-- answers from SQLite and writes every change back.
local Data = require("Lua.Data")
local sheet = { sheet_type = "table" }
local grid
local rows = {}   -- { id, name, city } in display order
local fields = { "name", "city" }

local function load()
  rows = {}
  local db = Data.open()
  if not db then
    return
  end
  for id, name, city in db:urows("SELECT id, name, city FROM customers ORDER BY name, id") do
    rows[#rows + 1] = { id, name, city }
  end
end

-- Called by the New customer sheet after it added a customer.
function sheet.reload()
  load()
  if grid then
    grid:refresh()
  end
end

function sheet.open(g)
  grid = g
  sheet.reload()
end

function sheet.row_count()
  return #rows
end

function sheet.col_count()
  return 2
end

function sheet.col_title(column)
  return column == 1 and "Name" or "City"
end

function sheet.get(row, column)
  local r = rows[row]
  return r and r[column + 1] or ""
end

-- A name may not be emptied.
function sheet.accept(row, column, text)
  if column == 1 and text == "" then
    tool.status("A customer needs a name")
    return false
  end
  return true
end

function sheet.set(row, column, text)
  local r = rows[row]
  if r and Data.run("UPDATE customers SET " .. fields[column] .. " = ? WHERE id = ?", text, r[1]) then
    r[column + 1] = text
  end
  return 1
end

return sheet
