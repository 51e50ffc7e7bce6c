// defuddle with linkedom (the DOM its documentation pairs it with in Node),
// asked for Markdown content.
// usage: node defuddle.mjs PAGE.html URL  (prints one JSON line)
import { readFileSync } from 'node:fs';
import { parseHTML } from 'linkedom';
import { Defuddle } from 'defuddle/node';

const [file, url] = process.argv.slice(2);
const html = readFileSync(file, 'utf8');
const { document } = parseHTML(html);
const result = await Defuddle(document, url || undefined, { markdown: true });
process.stdout.write(JSON.stringify({ title: result.title ?? '', markdown: result.content ?? '' }) + '\n');
