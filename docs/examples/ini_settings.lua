-- Settings in an INI file and in a Lua table, with every method of Ini objects.
-- Run it with: tessel --run ini_settings.lua   (it writes example.ini in the current folder)

os.remove(tool.getStartDir("example.ini"))
local ini = Ini("example.ini")
assert(ini:getType() == "file" and tostring(ini) == "Ini object")

ini:section("window")
ini:set("width", 640)
ini:set("ratio", 1.5)
ini:set("maximized", false)
ini:set("title", "Orders")
ini:set("columns", { 40, 80, name = "Orders" })
ini:flush()

assert(ini:get("width", 0) == 640)
assert(math.type(ini:get("width", 0)) == "integer")
assert(ini:get("ratio", 0.0) == 1.5)
assert(ini:get("maximized", true) == false)
assert(ini:get("title", "") == "Orders")
assert(ini:count() == #"Orders")
assert(ini:get("height", 480) == 480)            -- absent: the default
local columns = ini:get("columns", { 0, 0, name = "" })
assert(columns[2] == 80 and columns.name == "Orders")
print("Keys of [window]: " .. ini:get():gsub("\r?\n", ", "))

ini:set("ratio")                                 -- deletes the key
assert(ini:get("ratio", -1.0) == -1.0)

ini:section("recent")
for _, file in ipairs({ "a.db", "b.db", "c.db", "a.db" }) do
  ini:mru_push(file)
end
assert(table.concat(ini:mru_getFiles(), ",") == "a.db,c.db,b.db")

local ok, message = pcall(ini.get, ini, "key", print)
assert(not ok and message == "Bad type")
ini:close()
ok, message = pcall(ini.get, ini, "width", 0)
assert(not ok and message:find("Ini object is closed", 1, true))

-- The file as written:
local f = assert(io.open(tool.getStartDir("example.ini"), "rb"))
print(f:read("a"))
f:close()

-- The same methods on a Lua table: each value is kept as a string.
local store = {}
local t <close> = Ini(store)
assert(t:getType() == "table")
t:section("app")
t:set("count", 3)
assert(store.app.count == "3")
assert(t:get("count", 0) == 3)
assert(t:get() == store.app)
print(string.format("Table settings: count = %s", store.app.count))
