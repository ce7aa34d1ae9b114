// What the web benchmarks share: their options, and the rounds that open
// every site in turn at every CPU rate in one browser, so the sites are
// measured side by side rather than across runs.
'use strict';
const path = require('node:path');
const phone = require(path.join(__dirname, '..', '..', 'tests', 'web', 'phone.js'));

function option(name, fallback) {
  const i = process.argv.indexOf(name);
  return i >= 0 && i + 1 < process.argv.length ? process.argv[i + 1] : fallback;
}

// --site (default build-web/site), --against, --rates and --rounds.
function siteOptions(defaultRounds) {
  const sites = [path.resolve(option('--site', phone.site))];
  if (option('--against', null)) sites.push(path.resolve(option('--against')));
  return { sites, rates: option('--rates', '4,6').split(',').map(Number),
    rounds: Number(option('--rounds', String(defaultRounds))) };
}

// measure(browser, server, site, rate) for every round and site at each rate;
// report(rate, runs) with runs[i] the results of sites[i].
function runRounds({ sites, rates, rounds }, measure, report) {
  (async () => {
    const server = await phone.serve(sites[0]);
    const browser = await phone.launch();
    try {
      for (const rate of rates) {
        const runs = sites.map(() => []);
        // Every other round the other site goes first: the page opened second in
        // a round came ~0.1-0.15 faster at 6x whichever site it was (load 1.5).
        for (let round = 0; round < rounds; ++round) {
          const order = sites.map((_, i) => i);
          if (round % 2) order.reverse();
          for (const i of order) runs[i].push(await measure(browser, server, sites[i], rate));
        }
        report(rate, runs);
      }
    } finally {
      await browser.close();
      server.close();
    }
  })().catch((e) => { console.error(e); process.exit(1); });
}

module.exports = { option, phone, siteOptions, runRounds };
