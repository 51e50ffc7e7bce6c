// Gives the conformance suite, which imports `globSync` from fs by name,
// that function on node older than 22 (Debian 12 ships 18, others 20).
// Preloaded with `node --import ./fs-globsync.mjs`: it registers a resolve
// hook that hands the suite's own imports of fs a module holding all of
// node:fs plus a globSync made with the glob package pinned in
// package.json. On node 22 and newer it does nothing.
import fs from "node:fs";
import { register } from "node:module";

if (typeof fs.globSync !== "function") {
  const shim = new URL("./fs-with-glob.mjs", import.meta.url).href;
  const hooks = `
    export async function resolve(specifier, context, next) {
      if ((specifier === "fs" || specifier === "node:fs") && context.parentURL &&
          context.parentURL.includes("/@modelcontextprotocol/conformance/")) {
        return { url: ${JSON.stringify(shim)}, shortCircuit: true };
      }
      return next(specifier, context);
    }`;
  register("data:text/javascript," + encodeURIComponent(hooks));
}
