-- Pandoc filter for the HTML help: a link to another page of docs/guide or docs/methods
-- becomes a link to its generated page; a link to any other file of the source tree (which the
-- help does not install) keeps its text and loses the link; images are taken from the help's
-- root, where the generator copies every picture of docs/.
-- Metadata: page_dir (the page's directory below docs/, "guide" or "methods"; "" for the
-- contents page), docs_dir (the docs/ directory of the source tree).

local page_dir, docs_dir, root = "", "", ""

local function exists(path)
  local f = io.open(path, "r")
  if f then f:close() return true end
  return false
end

-- "a/b/../c.md" -> "a/c.md"
local function normalise(path)
  local parts = {}
  for part in path:gmatch("[^/]+") do
    if part == ".." then
      if #parts == 0 then return nil end
      table.remove(parts)
    elseif part ~= "." then
      table.insert(parts, part)
    end
  end
  return table.concat(parts, "/")
end

function Meta(meta)
  page_dir = pandoc.utils.stringify(meta.page_dir or "")
  docs_dir = pandoc.utils.stringify(meta.docs_dir or "")
  root = page_dir == "" and "" or "../"
end

local function link(el)
  local target = el.target
  if target:match("^%a[%w+.-]*:") or target:match("^#") then return el end
  local path, anchor = target:match("^([^#]*)(#?.*)$")
  local from_docs = normalise((page_dir == "" and "" or page_dir .. "/") .. path)
  if from_docs and from_docs:match("^[%w_-]+/[%w_.-]+%.md$") and exists(docs_dir .. "/" .. from_docs) then
    local dir = from_docs:match("^([%w_-]+)/")
    if dir == "guide" or dir == "methods" then
      el.target = root .. from_docs:gsub("%.md$", ".html") .. anchor
      return el
    end
  end
  return el.content
end

local function image(el)
  if not el.src:match("^%a[%w+.-]*:") then
    el.src = root .. el.src:match("([^/]+)$")
  end
  return el
end

return {{Meta = Meta}, {Link = link, Image = image}}
