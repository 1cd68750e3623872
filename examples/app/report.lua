-- The example report: an invoice read from invoices.db, written as a PDF.
--
--   tessel --run report.lua [OUTPUT.pdf]
--
-- The database (or its SQL) and the logo are looked for beside this script; the PDF goes to
-- the current folder (invoice.pdf) unless a name is given.

local here = (arg and arg[0] or ""):match("^(.*)[/\\]") or "."
local output = arg and arg[1] or "invoice.pdf"

local function readable(path)
  local f = io.open(path, "rb")
  if f then f:close() end
  return f ~= nil
end

-- The build makes invoices.db from invoices.sql; run from the source folder, the script
-- builds the same data in memory.
local db
if readable(here .. "/invoices.db") then
  db = sqlite3.open(here .. "/invoices.db", sqlite3.OPEN_READONLY)
else
  local f = assert(io.open(here .. "/invoices.sql", "rb"), "invoices.db or invoices.sql must lie beside report.lua")
  db = sqlite3.open_memory()
  assert(db:exec(f:read("a")) == sqlite3.OK, db:errmsg())
  f:close()
end

local function one(sql)
  for row in db:nrows(sql) do return row end
end

local invoice = one("SELECT * FROM invoice WHERE id = 1")
local customer = one(string.format("SELECT * FROM customer WHERE id = %d", invoice.customer_id))

pdf.open("")                      -- A4 portrait
pdf.setMarges(20, 15, 15, 22)
local width, height = pdf.getPageSpace()

-- Columns of the table: left edge and width (mm).
local cols = {
  { x = 0,   w = 12,  title = "Pos." },
  { x = 12,  w = 86,  title = "Article" },
  { x = 98,  w = 16,  title = "Qté" },
  { x = 114, w = 24,  title = "Prix" },
  { x = 138, w = width - 138, title = "Montant" },
}
local rowHeight = 7

local function tableHeader(y)
  local previous = pdf.setFillColor(0xDCE6F2)
  pdf.drawRect(0, y, width, rowHeight, true)
  pdf.setFillColor(previous)
  pdf.setFontBold(true)
  for i, c in ipairs(cols) do
    pdf.print(c.x + 1.5, y + 1.5, c.title, i >= 3 and c.w - 3 or 0, i >= 3 and 1 or 0)
  end
  pdf.setFontBold(false)
  return y + rowHeight
end

local function pageHeader()
  pdf.newPage()
  pdf.drawImage(here .. "/logo.jpg", -0.5, 0, 36)     -- at the right margin, 36 mm wide
                                                      -- (no logo beside the script: none drawn)
  pdf.setFont("Arial")
  pdf.setFontSize(16)
  pdf.setFontBold(true)
  pdf.print(0, 0, "Comptoir Tessel")
  pdf.setFontBold(false)
  pdf.setFontSize(9)
  pdf.print(0, 8, "Fournitures pour cafés et restaurants\n3, place du Port\n13002 Marseille")
  pdf.setLineColor(0x1E46A0)
  pdf.setLineWidth(0.4)
  pdf.moveTo(0, 24)
  pdf.lineTo(width, 24)
  pdf.endLine()
  pdf.setLineWidth(0.1)
  pdf.setLineColor(0)
  return 30
end

-- First page: addresses, invoice data and the note.
local y = pageHeader()
pdf.setFontSize(11)
pdf.print(100, y, customer.name .. "\n" .. customer.street .. "\n" .. customer.city)
pdf.setFontSize(10)
pdf.setTabStops(30)
pdf.printTab(0, y, "Facture n°\t" .. invoice.number)
pdf.printTab(0, y + pdf.getTextHeight(), "Date\t" .. invoice.issued)
y = y + 24
pdf.setFontItalic(true)
y = y + pdf.print(0, y, invoice.note, width, 3) + 4
pdf.setFontItalic(false)

-- The lines, page after page.
y = tableHeader(y)
local total = 0
local sql = [[SELECT l.position, p.name, l.quantity, p.price
              FROM invoice_line l JOIN product p ON p.id = l.product_id
              WHERE l.invoice_id = 1 ORDER BY l.position]]
for line in db:nrows(sql) do
  if y + rowHeight > height - 12 then
    y = tableHeader(pageHeader())
  end
  local amount = line.quantity * line.price
  total = total + amount
  for _, c in ipairs(cols) do pdf.drawRect(c.x, y, c.w, rowHeight) end
  pdf.printNum(cols[1].x + 1.5, y + 1.5, line.position, 0)
  pdf.printFit(cols[2].x + 1.5, y + 1.5, line.name, cols[2].w - 3)
  pdf.printNum(cols[3].x, y + 1.5, line.quantity, 0, cols[3].w - 1.5, 1)
  pdf.printNum(cols[4].x, y + 1.5, line.price, 2, cols[4].w - 1.5, 1)
  pdf.printNum(cols[5].x, y + 1.5, amount, 2, cols[5].w - 1.5, 1)
  y = y + rowHeight
end
db:close()

-- The total under a dashed line.
if y + 3 * rowHeight > height then y = pageHeader() end
pdf.setDash({ 2, 1 })
pdf.moveTo(cols[4].x, y + 1.5)
pdf.lineTo(width, y + 1.5)
pdf.endLine()
pdf.setDash({})
pdf.setFontBold(true)
pdf.print(cols[4].x, y + 3, "Total EUR")
pdf.printNum(cols[5].x, y + 3, total, 2, cols[5].w - 1.5, 1)
pdf.setFontBold(false)

pdf.renumPages("Facture " .. invoice.number)
local pages = pdf.getPageCount()
-- close says whether the file was written; a report that was not written fails the run.
assert(pdf.close(output))
print(string.format("%s: %d pages, total %.2f", output, pages, total))
