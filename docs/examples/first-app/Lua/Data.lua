-- window: first-app/Lua/Data.lua
-- The application's database, shared by every sheet: require runs this module once and
-- gives every caller the same table, so there is one connection.
local Data = {}
local db

-- Errors go to the trace (print) and to the status bar; the caller goes on.
function Data.report(what)
  local text = string.format("%s failed: %s", what, db and db:errmsg() or "no database")
  print(text)
  tool.status(text)
end

function Data.open()
  if db then
    return db
  end
  local code, message
  db, code, message = sqlite3.open(tool.getStartDir("shop.db"))
  if not db then
    print(string.format("Cannot open shop.db: %s (%d)", message, code))
    tool.status("Cannot open shop.db: " .. message)
    return nil
  end
  if db:exec([[
      CREATE TABLE IF NOT EXISTS customers (
        id   INTEGER PRIMARY KEY,
        name TEXT NOT NULL,
        city TEXT NOT NULL DEFAULT '')]]) ~= sqlite3.OK then
    Data.report("Creating the customers table")
  end
  return db
end

-- Runs one statement with bound values; true when it worked.
function Data.run(sql, ...)
  local stmt = db and db:prepare(sql)
  if not stmt then
    Data.report(sql)
    return false
  end
  stmt:bind_values(...)
  local ok = stmt:step() == sqlite3.DONE
  if not ok then
    Data.report(sql)
  end
  stmt:finalize()
  return ok
end

return Data
