'use strict';
// Prints what the las-js reader takes from a LAS file, one item per line, for the tests to
// compare with what they wrote:
//   version <number>, wrap <true|false>, curve <name> (in order), well <name>\t<value>,
//   row <value>\t<value>... (one per data line).
// The file is code page 936; a reading failure prints its message and exits with 1.
const fs = require('fs');
const { Las } = require('las-js');

async function main() {
  const path = process.argv[2];
  const text = new TextDecoder('gbk').decode(fs.readFileSync(path));
  const las = new Las(text, { loadFile: false });
  const out = [];
  out.push(`version ${await las.version()}`);
  out.push(`wrap ${await las.wrap()}`);
  for (const name of await las.header()) out.push(`curve ${name}`);
  const well = await las.wellParams();
  for (const [name, item] of Object.entries(well)) out.push(`well ${name}\t${item.value}`);
  for (const row of await las.data()) out.push(`row ${row.join('\t')}`);
  process.stdout.write(out.join('\n') + '\n');
}

main().catch(error => {
  process.stderr.write(`las-js: ${error && error.message ? error.message : error}\n`);
  process.exit(1);
});
