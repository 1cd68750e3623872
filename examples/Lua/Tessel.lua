-- The example application's start module. Tessel runs it at start; the table it returns is
-- the application's interface: "open" gets the main window, "close" may refuse closing,
-- "keypressed" gets the function keys, and each toolbar button calls the function of its name.

local app = {}
local clicks = 0

function app.open(win)
  tool.tb_addButton("hello", 0xE8A5, "Hello")
  tool.tb_addButton("pin", 0xE718, "Pin", "c")
  tool.tb_addButton("", 0, "", "-")
  tool.tb_addButton("choose", 0xE700, "Menu", "m")
  tool.tb_addButton("about", 0xE946, "About")
  tool.tb_addButton("options", 0xE713, "Options")
  tool.tb_addButton("orders", 0xE8A1, "Orders dialog")
  tool.status("Ready. F1 or PageUp/PageDown in a field are handed to the start module.")
  tool.sheet_load("Lua\\Calc", "Calculation", 0xE8EF)
  tool.sheet_load("Lua\\Orders", "Orders", 0xE8FD)
  tool.sheet_select(1)
  print("Example started in " .. tool.getStartDir() .. " (" .. win:getClassName() .. ")")
end

function app.hello(name, fromMenu)
  clicks = clicks + 1
  tool.status(string.format("Hello pressed %d time(s)", clicks))
  print(string.format("%s pressed (from a menu or key: %s)", name, tostring(fromMenu)))
end

function app.pin(name)
  print("Pinned: " .. tostring(tool.tb_isButtonChecked(name)))
end

function app.choose()
  local choice = tool.menu({ "Say hello", "-", "Week number of today", "Disabled item" }, { 3 })
  if choice == 1 then
    app.hello("hello", true)
  elseif choice == 2 then
    print("ISO week: " .. tool.weekNum(os.date("*t")))
  end
end

function app.about()
  tool.infoBox("i", "Example", "Tessel example application", "Tessel" .. tool.version())
end

function app.options()
  local result = tool.Dialog(dofile(tool.getStartDir("Lua/Options.lua")))
  tool.status("Options ended with " .. tostring(result))
end

-- The orders table in a dialog of its own: it ends with 2 when closed.
function app.orders()
  local result = tool.DbDialog("Lua\\Orders", "Orders (dialog)")
  tool.status("Orders dialog ended with " .. tostring(result))
end

function app.keypressed(key)
  print("Key: " .. key)
  tool.status("Last key: " .. key)
end

function app.close()
  return tool.msgBox("Close the example?", "Tessel", "YN+?") == "y"
end

return app
