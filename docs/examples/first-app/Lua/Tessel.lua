-- window: first-app/Lua/Tessel.lua
-- The start module: a toolbar button for the report and the two sheets.
local Data = require("Lua.Data")
local app = {}

function app.open(win)
  Data.open()
  tool.tb_addButton("report", 0xE749, "Report")
  tool.sheet_load("Lua\\NewCustomer", "New customer", 0xE77B)
  tool.sheet_load("Lua/Customers", "Customers", 0xE8FD)
  tool.sheet_select(1)
  tool.status("Ready")
end

-- The toolbar button "report" calls the function of that name.
function app.report()
  local Report = require("Lua.Report")
  local file = Report.write(tool.getStartDir("customers.pdf"))
  if file then
    tool.status("Report written: " .. file)
  end
end

return app
