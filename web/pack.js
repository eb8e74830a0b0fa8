// Makes the page one file: the JavaScript Emscripten wrote beside it goes
// inside, and so does the WebAssembly, compressed (raw deflate, at the
// highest level) and in base64, for the page's instantiateWasm to unpack
// with the browser's DecompressionStream. Compressed before it is encoded,
// the WebAssembly costs the page about its compressed size; encoded as it
// was, base64 hid most of its repeats from the server's compression.
//
//   node pack.js PAGE.html   reads PAGE.js and PAGE.wasm beside it, rewrites
//                            PAGE.html and removes the other two
'use strict';

const fs = require('fs');
const zlib = require('zlib');

const [page] = process.argv.slice(2);
const base = page.replace(/\.html$/, '');
const name = base.split('/').pop();
const fail = (why) => {
  console.error(`pack.js: ${page}: ${why}`);
  process.exit(1);
};

const html = fs.readFileSync(page, 'utf8');
const js = fs.readFileSync(`${base}.js`, 'utf8');
const wasm = fs.readFileSync(`${base}.wasm`);

// Where Emscripten loads its script, and where the shell wants the
// WebAssembly.
const tag = `<script async type="text/javascript" src="${name}.js"></script>`;
const slot = '<script type="application/octet-stream" id="wasm"></script>';
if (html.split(tag).length !== 2) fail(`not one ${tag}`);
if (html.split(slot).length !== 2) fail(`not one ${slot}`);
// Inside a script element, "</script" would end it.
if (/<\/script/i.test(js)) fail(`${name}.js holds "</script"`);

const packed = zlib.deflateRawSync(wasm, { level: 9, memLevel: 9 }).toString('base64');
const out = html
  .replace(slot, () => slot.replace('><', `>${packed}<`))
  .replace(tag, () => `<script>${js}</script>`);
fs.writeFileSync(page, out);
fs.rmSync(`${base}.js`);
fs.rmSync(`${base}.wasm`);
