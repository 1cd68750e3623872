-- window: first-app/Lua/Report.lua
-- The customers as a PDF report; works without windows too.
local Data = require("Lua.Data")
local Report = {}

-- Writes the report to file; the file name, or nil after a reported error.
function Report.write(file, view)
  local db = Data.open()
  if not db or not pdf.open() then
    return nil
  end
  pdf.newPage()
  pdf.setFont("Arial")
  pdf.setFontSize(14)
  local y = pdf.print(0, 0, "Customers") + 3
  pdf.setFontSize(10)
  local count = 0
  for name, city in db:urows("SELECT name, city FROM customers ORDER BY name") do
    pdf.print(0, y, name, 90)
    y = y + pdf.print(95, y, city, 80)
    count = count + 1
  end
  y = y + 2
  pdf.print(0, y, string.format("%d customers", count))
  pdf.renumPages("Customers")
  local saved, message = pdf.close(file, view)
  if not saved then
    print(string.format("Report not written: %s", tostring(message)))
    tool.status("Report not written")
    return nil
  end
  return file
end

return Report
