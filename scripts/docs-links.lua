-- pandoc filter of scripts/docs: links between the manual's Markdown pages point to the HTML
-- pages ("lua-pdf.md#text" becomes "lua-pdf.html#text"); other links stay as they are.
function Link(link)
  if not link.target:match("^%a[%w+.-]*:") then
    link.target = link.target:gsub("^([^#]-)%.md(#?.*)$", "%1.html%2")
  end
  return link
end
