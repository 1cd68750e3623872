-- A two-page report of orders with a title, a table with right-aligned numbers, a total line
-- and page numbers. Run it with: tessel --run pdf_report.lua   (writes orders-report.pdf)

local orders = {}
for i = 1, 70 do
  orders[i] = { customer = string.format("Customer %02d", i % 13 + 1),
                quantity = i % 9 + 1, price = (i * 37 % 400) / 10 + 1 }
end

assert(pdf.open())               -- A4 portrait
local width = pdf.getPageSpace() -- the printable width (180 mm with the default margins)
assert(math.abs(width - 180) < 0.01)

-- The columns: left edge and width (mm).
local columns = { { 0, 80 }, { 80, 30 }, { 110, 30 }, { 140, 40 } }

local function heading(y)
  pdf.setFontBold(true)
  pdf.print(columns[1][1], y, "Customer")
  pdf.print(columns[2][1], y, "Quantity", columns[2][2], 1)
  pdf.print(columns[3][1], y, "Price", columns[3][2], 1)
  local used = pdf.print(columns[4][1], y, "Amount", columns[4][2], 1)
  pdf.setFontBold(false)
  pdf.moveTo(0, y + used)
  pdf.lineTo(width, y + used)
  pdf.endLine()
  return used + 1
end

pdf.newPage()
pdf.setFont("Arial")
pdf.setFontSize(16)
local y = pdf.print(0, 0, "Orders of December 2026") + 4
pdf.setFontSize(10)
y = y + heading(y)

local _, pageHeight = pdf.getPageSpace()
local total = 0
for _, order in ipairs(orders) do
  if y + pdf.getTextHeight() > pageHeight - 10 then
    pdf.newPage()
    y = heading(0)
  end
  local amount = order.quantity * order.price
  total = total + amount
  pdf.print(columns[1][1], y, order.customer)
  pdf.printNum(columns[2][1], y, order.quantity, 0, columns[2][2], 1)
  pdf.printNum(columns[3][1], y, order.price, 2, columns[3][2], 1)
  y = y + pdf.printNum(columns[4][1], y, amount, 2, columns[4][2], 1)
end

pdf.setLineWidth(0.3)
pdf.drawRect(columns[4][1], y + 1, columns[4][2], pdf.getTextHeight() + 1)
pdf.setFontBold()
pdf.print(columns[1][1], y + 1.5, "Total")
pdf.printNum(columns[4][1], y + 1.5, total, 2, columns[4][2] - 1, 1)

assert(pdf.getPageCount() == 2)
pdf.setFontNormal()
pdf.renumPages("Orders of December 2026")

local file = tool.getStartDir("orders-report.pdf")
assert(pdf.close(file, false))   -- false: do not show it in the viewer
print(string.format("Wrote %s: %d orders, total %.2f", file, #orders, total))
