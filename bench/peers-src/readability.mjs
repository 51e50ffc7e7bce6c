// Mozilla Readability with jsdom and turndown, the classic clip-to-Markdown
// pipeline: parse the captured page, take the article, convert it to Markdown.
// usage: node readability.mjs PAGE.html URL  (prints one JSON line)
import { readFileSync } from 'node:fs';
import { JSDOM, VirtualConsole } from 'jsdom';
import { Readability } from '@mozilla/readability';
import TurndownService from 'turndown';

const [file, url] = process.argv.slice(2);
const html = readFileSync(file, 'utf8');
// jsdom reports stylesheet parse errors on the console; they are not output
const dom = new JSDOM(html, { url: url || undefined, virtualConsole: new VirtualConsole() });
const article = new Readability(dom.window.document).parse();
const markdown = article ? new TurndownService().turndown(article.content || '') : '';
process.stdout.write(JSON.stringify({ title: article?.title ?? '', markdown }) + '\n');
