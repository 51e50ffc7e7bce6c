// node:fs with the globSync of node 22 added (see fs-globsync.mjs).
import fs from "node:fs";
import { globSync as glob } from "glob";

export * from "node:fs";
export default fs;
// fs.globSync(pattern, {cwd}) gives the matches relative to cwd.
export function globSync(pattern, options = {}) {
  return glob(pattern, { cwd: options.cwd });
}
