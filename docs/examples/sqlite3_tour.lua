-- A tour of the sqlite3 module: open, prepare, bind, step, the iterators, exec, SQL functions,
-- hooks and backup. Run it with: tessel --run sqlite3_tour.lua   (writes tour.db)

local file = tool.getStartDir("tour.db")
os.remove(file)

-- Opening: a failure gives nil, the result code and the message.
local none, code, message = sqlite3.open("/no/such/folder/x.db")
assert(none == nil and code == sqlite3.CANTOPEN and message == "unable to open database file")
local db = assert(sqlite3.open(file))
assert(db:isopen() and db:db_filename("main") == file)

assert(db:exec([[
  CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT UNIQUE NOT NULL, price REAL, stock INTEGER);
]]) == sqlite3.OK)

-- Many INSERTs in one transaction, with bound values.
db:exec("BEGIN")
local insert = assert(db:prepare("INSERT INTO items (name, price, stock) VALUES (:name, :price, :stock)"))
assert(insert:bind_parameter_count() == 3 and insert:bind_parameter_name(1) == ":name")
for i, name in ipairs({ "Tea", "Coffee", "Cocoa", "Mate" }) do
  insert:bind_names({ name = name, price = i * 1.25, stock = i * 10 })
  assert(insert:step() == sqlite3.DONE)
  insert:reset()
end
insert:finalize()
assert(db:exec("COMMIT") == sqlite3.OK)
assert(db:last_insert_rowid() == 4 and db:total_changes() == 4)

-- A failing statement: the code, then the message from the database.
local again = db:prepare("INSERT INTO items (name) VALUES (?)")
again:bind_values("Tea")
assert(again:step() == sqlite3.CONSTRAINT)
assert(db:errmsg() == "UNIQUE constraint failed: items.name")
again:finalize()

-- prepare's failure: nil and the code; the message is the database's.
local bad, badCode = db:prepare("SELEC 1")
assert(bad == nil and badCode == sqlite3.ERROR and db:errmsg() == 'near "SELEC": syntax error')
local ok, err = pcall(function() for _ in db:rows("SELEC 1") do end end)
assert(not ok and err == 'near "SELEC": syntax error')

-- Reading: step and the get functions (columns from 0).
local query = db:prepare("SELECT name, price, stock FROM items WHERE price > ? ORDER BY price")
assert(query:columns() == 3 and query:get_names()[2] == "price")
query:bind(1, 2.0)
assert(query:step() == sqlite3.ROW)
assert(query:get_value(0) == "Coffee" and query:get_type(1) == "REAL")
local values = query:get_values()
assert(values[3] == 20 and math.type(values[3]) == "integer")
assert(query:get_named_values().name == "Coffee")
-- The statement's own iterators go on from the current row and reset it at the end.
local names = {}
for name in query:urows() do names[#names + 1] = name end
assert(table.concat(names, ",") == "Cocoa,Mate")
query:finalize()

-- The database's iterators, with values bound after the SQL.
local cheap = {}
for row in db:nrows("SELECT name, price FROM items WHERE price < ? ORDER BY id", 3.0) do
  cheap[#cheap + 1] = string.format("%s %.2f", row.name, row.price)
end
assert(table.concat(cheap, "; ") == "Tea 1.25; Coffee 2.50")
for row in db:rows("SELECT COUNT(*), SUM(stock) FROM items") do
  assert(row[1] == 4 and row[2] == 100)
end
ok, err = pcall(function() for _ in db:urows("SELECT ?, ?", 1) do end end)
assert(not ok and err:find("Required either 2 parameters or a single table, got 1.", 1, true))

-- exec with a callback: every value arrives as a string.
local lines = {}
db:exec("SELECT id, price FROM items WHERE id <= 2", function(data, count, row, columns)
  lines[#lines + 1] = string.format("%s: %s=%s", data, columns[2], row[2])
  return 0
end, "row")
assert(lines[1] == "row: price=1.25" and lines[2] == "row: price=2.5")

-- An SQL function and an aggregate written in Lua.
assert(db:create_function("euro", 1, function(context, value)
  context:result_text(string.format("%.2f EUR", value))
end))
assert(db:create_aggregate("product", 1,
  function(context, value) context:set_aggregate_data((context:get_aggregate_data() or 1) * value) end,
  function(context) context:result(context:get_aggregate_data()) end))
for text, product in db:urows("SELECT euro(MAX(price)), product(stock) FROM items") do
  assert(text == "5.00 EUR" and product == 240000)
end

-- Hooks: every change, and a commit that is refused.
local changes = {}
db:update_hook(function(data, operation, database, tableName, rowid)
  changes[#changes + 1] = string.format("%d %s.%s %d", operation, database, tableName, rowid)
end)
db:exec("UPDATE items SET stock = stock - 1 WHERE id = 2")
db:update_hook()
assert(changes[1] == string.format("%d main.items 2", sqlite3.UPDATE))
db:commit_hook(function() return true end)   -- any true value refuses the commit
assert(db:exec("BEGIN; DELETE FROM items; COMMIT") == sqlite3.CONSTRAINT)
db:commit_hook()
db:exec("ROLLBACK")
for count in db:urows("SELECT COUNT(*) FROM items") do assert(count == 4) end

-- Backup into a database in memory.
local copy = sqlite3.open_memory()
local backup = assert(sqlite3.backup_init(copy, "main", db, "main"))
assert(backup:step(-1) == sqlite3.DONE and backup:remaining() == 0)
assert(backup:finish() == sqlite3.OK)
for count in copy:urows("SELECT COUNT(*) FROM items") do assert(count == 4) end
copy:close()

assert(sqlite3.complete("SELECT 1;") and not sqlite3.complete("SELECT 1"))
print(string.format("SQLite %s, %d items in %s", sqlite3.version(), 4, file))
assert(db:close() == sqlite3.OK and not db:isopen())
