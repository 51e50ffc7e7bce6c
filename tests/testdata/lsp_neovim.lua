-- Drives vorna-quelm lsp through Neovim's built-in LSP client (headless):
-- completion, go to definition and rename. Writes one line per finding to
-- $LSP_TEST_OUT. Run: nvim --headless -u NONE -i NONE -n -c "luafile lsp_neovim.lua"
local out = {}
local function log(s) table.insert(out, s) end
local function finish()
  vim.fn.writefile(out, os.getenv("LSP_TEST_OUT"))
  vim.cmd("qa!")
end
local ok, err = pcall(function()
  local vault = os.getenv("LSP_TEST_VAULT")
  vim.cmd("edit " .. vim.fn.fnameescape(vault .. "/Raw/source.md"))
  local buf = vim.api.nvim_get_current_buf()
  local id = vim.lsp.start_client({
    name = "vorna-quelm",
    cmd = { os.getenv("LSP_TEST_BIN"), "lsp" },
    root_dir = vault,
  })
  vim.lsp.buf_attach_client(buf, id)
  vim.wait(10000, function()
    local c = vim.lsp.get_client_by_id(id)
    return c ~= nil and c.initialized
  end)
  local client = vim.lsp.get_client_by_id(id)
  log("initialized " .. tostring(client ~= nil and client.initialized))

  -- Completion after [[Targ on a new last line.
  local last = vim.api.nvim_buf_line_count(buf)
  vim.api.nvim_buf_set_lines(buf, last, last, false, { "[[Targ" })
  local params = { textDocument = vim.lsp.util.make_text_document_params(buf), position = { line = last, character = 6 } }
  local res = vim.lsp.buf_request_sync(buf, "textDocument/completion", params, 10000) or {}
  for _, r in pairs(res) do
    if r.result then
      local items = r.result.items or r.result
      if items[1] then log("completion " .. items[1].label) end
    end
  end
  vim.api.nvim_buf_set_lines(buf, last, last + 1, false, {})

  -- Definition on [[Target Note]] (line 3, inside the link).
  params.position = { line = 2, character = 8 }
  res = vim.lsp.buf_request_sync(buf, "textDocument/definition", params, 10000) or {}
  for _, r in pairs(res) do
    local loc = r.result
    if loc and loc[1] then loc = loc[1] end
    if loc then log("definition " .. vim.fn.fnamemodify(vim.uri_to_fname(loc.uri or loc.targetUri), ":t")) end
  end

  -- Rename the linked note to "aim": the file moves, links follow.
  params.newName = "aim"
  res = vim.lsp.buf_request_sync(buf, "textDocument/rename", params, 10000) or {}
  for _, r in pairs(res) do
    if r.error then log("rename error " .. r.error.message) end
    if r.result then vim.lsp.util.apply_workspace_edit(r.result, client.offset_encoding) end
  end
  vim.cmd("silent! wall")
  log("done")
end)
if not ok then log("error " .. tostring(err)) end
finish()
