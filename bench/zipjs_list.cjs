// Lists the names of every remote archive in a list of URLs with zip.js's HttpRangeReader in
// its best form, as many archives in flight as asked.
//     node bench/zipjs_list.cjs NODE_DIR URL_LIST IN_FLIGHT
// NODE_DIR holds node_modules/@zip.js/zip.js. Prints one name a line, archives in list order.
const { createRequire } = require("module");
const fs = require("fs");
const path = require("path");

const [nodeDir, listFile, inFlight] = process.argv.slice(2);
const zip = createRequire(path.join(path.resolve(nodeDir), "package.json"))("@zip.js/zip.js");
zip.configure({ useWebWorkers: false });

async function names(url) {
  // nginx sends no Accept-Ranges on a 206: without forceRangeRequests the reader refuses;
  // combineSizeEocd asks for the size and the end record in one request.
  const reader = new zip.HttpRangeReader(url, { forceRangeRequests: true, combineSizeEocd: true });
  const archive = new zip.ZipReader(reader);
  const entries = await archive.getEntries();
  await archive.close();
  return entries.map((entry) => entry.filename);
}

async function main() {
  const urls = fs.readFileSync(listFile, "utf8").split("\n").filter((line) => line !== "");
  const results = new Array(urls.length);
  let next = 0;
  let failed = 0;
  async function worker() {
    while (next < urls.length) {
      const index = next++;
      try {
        results[index] = await names(urls[index]);
      } catch (error) {
        failed += 1;
        results[index] = [];
        process.stderr.write(`${urls[index]}: ${error.message}\n`);
      }
    }
  }
  await Promise.all(Array.from({ length: Number(inFlight) }, worker));
  process.stdout.write(results.map((list) => list.map((name) => name + "\n").join("")).join(""));
  process.exitCode = failed ? 1 : 0;
}

main();
