-- The example's table sheet: the orders of a small shop, kept in orders.db beside the start
-- module's folder (made with 10,000 orders on first use). The grid asks for every cell it
-- shows; this module answers from SQLite and writes every accepted change straight back.
--
-- Columns: Customer, Product, Quantity, Price, Total (computed, read-only), Shipped.
-- The last grid row is an empty "new order" row: typing into it adds an order.

local sheet = { sheet_type = "table" }

local db
local ids = {}            -- order ids of the rows shown, in display order
local filters = {}        -- column -> filter text
local rowCache = { id = nil, values = nil }

local columns = {
  { title = "Customer", field = "customer" },
  { title = "Product",  field = "product" },
  { title = "Quantity", field = "quantity" },
  { title = "Price",    field = "price" },
  { title = "Total" },
  { title = "Shipped",  field = "shipped" },
}

local customers = { "Brasserie du Port", "Cafe Lumiere", "Hotel Astoria", "Le Petit Four",
                    "Maison Verte", "Restaurant Alba", "Salon de The Iris", "Bistro 21" }
local products = { "Coffee beans 1 kg", "Green tea 500 g", "Maple syrup 250 ml", "Espresso machine",
                   "Coffee grinder", "Milk jug", "Paper cups x100", "Sugar sticks x500" }

local function databasePath()
  return tool.getStartDir("orders.db")
end

-- Errors go to the trace (print) and to the status bar: the user sees them at once, the trace
-- console keeps them, and the sheet goes on with what it has.
local function report(what, message)
  local text = string.format("Orders: %s failed: %s", what, message or (db and db:errmsg()) or "no database")
  print(text)
  tool.status(text)
end

local function execute(sql)
  if db:exec(sql) ~= sqlite3.OK then
    report(sql)
    return false
  end
  return true
end

-- Runs one statement with its values bound (never written into the SQL) to its end; false
-- after a reported error.
local function run(sql, ...)
  local stmt = db:prepare(sql)
  if not stmt then
    report(sql)
    return false
  end
  stmt:bind_values(...)
  local rc = stmt:step()
  local message = db:errmsg()
  stmt:finalize()
  if rc ~= sqlite3.DONE and rc ~= sqlite3.ROW then
    report(sql, message)
    return false
  end
  return true
end

local function positionOf(id)
  local stmt = db:prepare("SELECT pos FROM orders WHERE id = ?")
  stmt:bind_values(id)
  local pos
  if stmt:step() == sqlite3.ROW then
    pos = stmt:get_value(0)
  else
    report(string.format("reading the position of order %d", id), "no such order")
  end
  stmt:finalize()
  return pos
end

local function setPosition(id, pos)
  return run("UPDATE orders SET pos = ? WHERE id = ?", pos, id)
end

-- Makes the database with 10,000 orders when it does not exist yet.
local function openDatabase()
  local path = databasePath()
  local existed = lfs.attributes(path) ~= nil
  local code, message
  db, code, message = sqlite3.open(path)  -- on failure: nil, the result code, the message
  if not db then
    report("opening " .. path, message)
    return false
  end
  if existed then
    return true
  end
  execute([[
    CREATE TABLE orders (
      id       INTEGER PRIMARY KEY,
      pos      INTEGER NOT NULL,
      customer TEXT NOT NULL DEFAULT '',
      product  TEXT NOT NULL DEFAULT '',
      quantity INTEGER NOT NULL DEFAULT 0,
      price    REAL NOT NULL DEFAULT 0,
      shipped  TEXT NOT NULL DEFAULT '');
    CREATE INDEX orders_pos ON orders(pos);]])
  execute("BEGIN")
  local insert = db:prepare(
    "INSERT INTO orders (pos, customer, product, quantity, price, shipped) VALUES (?, ?, ?, ?, ?, ?)")
  for i = 1, 10000 do
    local shipped = ""
    if i % 3 ~= 0 then
      shipped = string.format("2026-%02d-%02d", i % 12 + 1, i % 28 + 1)
    end
    insert:bind_values(i, customers[i % #customers + 1], products[(i * 7) % #products + 1],
                       (i * 13) % 50 + 1, ((i * 37) % 4000) / 100 + 1, shipped)
    insert:step()
    insert:reset()
  end
  insert:finalize()
  return execute("COMMIT")
end

-- Reads the ids of the rows to show, in display order, with the filters applied (each filter
-- text is a part of the column's text; the texts are bound, never written into the SQL).
local function reload()
  local where, values = {}, {}
  for column, text in pairs(filters) do
    local field = columns[column] and columns[column].field
    if field and text ~= "" then
      where[#where + 1] = field .. " LIKE ?"
      values[#values + 1] = "%" .. text .. "%"
    end
  end
  local sql = "SELECT id FROM orders"
  if #where > 0 then
    sql = sql .. " WHERE " .. table.concat(where, " AND ")
  end
  sql = sql .. " ORDER BY pos"
  ids = {}
  rowCache.id = nil
  local stmt = db and db:prepare(sql)
  if not stmt then
    report("reading the orders")
    return
  end
  if #values > 0 then
    stmt:bind_values(table.unpack(values))
  end
  for id in stmt:urows() do
    ids[#ids + 1] = id
  end
  stmt:finalize()
end

local function rowValues(row)
  local id = ids[row]
  if not id or not db then
    return nil
  end
  if rowCache.id ~= id then
    local stmt = db:prepare("SELECT customer, product, quantity, price, shipped FROM orders WHERE id = ?")
    stmt:bind_values(id)
    if stmt:step() == sqlite3.ROW then
      rowCache.values = stmt:get_values()
    else
      rowCache.values = { "", "", 0, 0, "" }
    end
    stmt:finalize()
    rowCache.id = id
  end
  return rowCache.values
end

local function money(value)
  return string.format("%.2f", value)
end

-- The grid asked for its rows before "open": it reads them again now that the orders are known.
function sheet.open(grid)
  openDatabase()
  reload()
  grid:refresh()
  -- Wider columns than the grid's 80 pixels the first time; after that the grid keeps what
  -- the user made of them (Tessel.ini, section Grid_Layout, under the tab or dialog title).
  local key = grid:getText()
  local ini = Ini()
  ini:section("Grid_Layout")
  if ini:get(key, "") == "" then
    ini:set(key, "0,1,2,3,4,5,6,  40,150,160,70,70,80,90")
    grid:restoreLayout(key)
  end
  ini:close()
  print(string.format("Orders: %d rows (%s)", #ids, grid:getClassName()))
end

-- One row more than there are orders: the last one takes a new order.
function sheet.row_count()
  return #ids + 1
end

function sheet.col_count()
  return #columns
end

function sheet.col_title(column)
  return columns[column].title
end

function sheet.get(row, column)
  local v = rowValues(row)
  if not v then
    return ""
  end
  if column == 1 then return v[1]
  elseif column == 2 then return v[2]
  elseif column == 3 then return string.format("%d", v[3])
  elseif column == 4 then return money(v[4])
  elseif column == 5 then return money(v[3] * v[4])
  else return v[5] end
end

-- "r": the total is computed; "1": large quantities are marked.
function sheet.cell_status(row, column)
  if column == 5 then
    return "r"
  end
  local v = rowValues(row)
  if column == 3 and v and v[3] > 40 then
    return "1"
  end
  return ""
end

function sheet.accept(row, column, text)
  if text == "" then
    return columns[column].field ~= "quantity" and columns[column].field ~= "price"
  end
  if column == 3 and not math.tointeger(tonumber(text)) then
    tool.status("Quantity must be a whole number: " .. text)
    return false
  end
  if column == 4 and not tonumber(text) then
    tool.status("Price must be a number: " .. text)
    return false
  end
  if column == 6 and not text:match("^%d%d%d%d%-%d%d%-%d%d$") then
    tool.status("Shipped must be a date like 2026-12-31: " .. text)
    return false
  end
  return true
end

-- Stores the text; answers 2 when the edit added an order (the grid then shows one more row).
function sheet.set(row, column, text)
  local field = columns[column].field
  if not field or not db then
    return 0
  end
  local value = text
  if field == "quantity" or field == "price" then
    value = tonumber(text) or 0
  end
  local added = 0
  if not ids[row] then
    if not run("INSERT INTO orders (pos) SELECT IFNULL(MAX(pos), 0) + 1 FROM orders") then
      return 0
    end
    ids[#ids + 1] = db:last_insert_rowid()
    added = 2
  end
  -- The field name comes from the sheet's own column list, never from what the user typed.
  rowCache.id = nil
  if not run("UPDATE orders SET " .. field .. " = ? WHERE id = ?", value, ids[row]) then
    return added
  end
  tool.status(string.format("Order %d: %s = %s", ids[row], columns[column].title, text))
  return added
end

-- A new empty order before the clicked row.
function sheet.insert(row)
  if not db then
    return
  end
  local before = ids[row]
  local pos = #ids + 1
  if before then
    pos = positionOf(before)
    if not pos then
      return
    end
  end
  if not execute("BEGIN") then
    return
  end
  local ok = run("UPDATE orders SET pos = pos + 1 WHERE pos >= ?", pos)
             and run("INSERT INTO orders (pos) VALUES (?)", pos)
  if not execute(ok and "COMMIT" or "ROLLBACK") or not ok then
    return
  end
  table.insert(ids, math.min(row, #ids + 1), db:last_insert_rowid())
  rowCache.id = nil
end

function sheet.remove(row)
  local id = ids[row]
  if not id then
    return
  end
  if not run("DELETE FROM orders WHERE id = ?", id) then
    return
  end
  table.remove(ids, row)
  rowCache.id = nil
end

-- Two neighbouring rows change places (a row dragged in the number column). Both positions
-- are read first and then written with one UPDATE each: an UPDATE whose subqueries read the
-- positions would see the row it has already changed and store one position twice.
function sheet.swap(a, b)
  local ia, ib = ids[a], ids[b]
  if not ia or not ib then
    return
  end
  local pa, pb = positionOf(ia), positionOf(ib)
  if not pa or not pb then
    return
  end
  if not execute("BEGIN") then
    return
  end
  local ok = setPosition(ia, pb) and setPosition(ib, pa)
  if not execute(ok and "COMMIT" or "ROLLBACK") or not ok then
    return
  end
  ids[a], ids[b] = ib, ia
  rowCache.id = nil
end

-- A filter text of a column; column 0 with an empty text clears every filter.
function sheet.filter(column, text)
  if column == 0 then
    filters = {}
  else
    filters[column] = text
  end
  reload()
  tool.status(string.format("%d orders shown", #ids))
  return true
end

function sheet.column_click(column)
  tool.status("Column " .. string.format("%d", column) .. " clicked")
end

function sheet.activate(active)
  if active then
    tool.status("Orders: type to edit, drag a row by its number, Ctrl+F to find")
  end
end

function sheet.close()
  if db then
    db:close()
    db = nil
  end
end

return sheet
