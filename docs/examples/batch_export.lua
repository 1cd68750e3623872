-- Exports the orders of a database as CSV: tessel --run batch_export.lua [OUTPUT.csv]
-- Makes a small orders.db first when there is none. Exit code 1 when anything fails.

local output = arg[1] or "orders.csv"
local path = tool.getStartDir("orders.db")

local db, code, message = sqlite3.open(path)
if not db then
  error(string.format("cannot open %s: %s (%d)", path, message, code), 0)
end

local function check(rc, what)
  if rc ~= sqlite3.OK and rc ~= sqlite3.DONE then
    error(string.format("%s failed: %s", what, db:errmsg()), 0)
  end
end

check(db:exec([[CREATE TABLE IF NOT EXISTS orders (
  id INTEGER PRIMARY KEY, customer TEXT NOT NULL, quantity INTEGER NOT NULL, price REAL NOT NULL)]]),
  "creating the table")
for count in db:urows("SELECT COUNT(*) FROM orders") do
  if count == 0 then
    check(db:exec("BEGIN"), "BEGIN")
    local insert = db:prepare("INSERT INTO orders (customer, quantity, price) VALUES (?, ?, ?)")
    for i = 1, 5 do
      insert:bind_values(string.format("Customer, \"%d\"", i), i * 2, i * 1.5)
      check(insert:step(), "INSERT")
      insert:reset()
    end
    insert:finalize()
    check(db:exec("COMMIT"), "COMMIT")
  end
end

-- A CSV field: quoted when it holds a comma, a quote or a line break.
local function field(value)
  local text = type(value) == "string" and value or tostring(value)
  if text:find('[,"\r\n]') then
    text = '"' .. text:gsub('"', '""') .. '"'
  end
  return text
end

local lines = { "id,customer,quantity,price,amount" }
for id, customer, quantity, price in db:urows("SELECT id, customer, quantity, price FROM orders ORDER BY id") do
  lines[#lines + 1] = table.concat({ field(id), field(customer), field(quantity),
                                     string.format("%.2f", price), string.format("%.2f", quantity * price) }, ",")
end
db:close()

-- Written to a temporary name first, so that a failed run leaves no half file behind.
local temporary = output .. ".part"
local f = assert(io.open(temporary, "wb"))
f:write(table.concat(lines, "\r\n"), "\r\n")
f:close()
assert(os.rename(temporary, output))
print(string.format("%d orders written to %s", #lines - 1, output))
assert(lines[2] == '1,"Customer, ""1""",2,1.50,3.00')
