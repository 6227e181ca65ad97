// Runs the Khronos glTF validator (npm package gltf-validator) on one .glb file and prints
//   errors N warnings N infos N hints N
// then one line per message ("severity code pointer: text").
//   node validate_gltf.mjs MODULE_FOLDER FILE.glb
import { createRequire } from 'node:module';
import { readFileSync } from 'node:fs';

const [modules, file] = process.argv.slice(2);
const require = createRequire(modules + '/');
const validator = require('gltf-validator');
const severities = ['error', 'warning', 'info', 'hint'];
try {
  const report = await validator.validateBytes(new Uint8Array(readFileSync(file)), {
    maxIssues: 100,
  });
  const i = report.issues;
  console.log(`errors ${i.numErrors} warnings ${i.numWarnings} infos ${i.numInfos} hints ${i.numHints}`);
  for (const m of i.messages)
    console.log(`${severities[m.severity]} ${m.code} ${m.pointer ?? ''}: ${m.message}`);
} catch (e) {
  console.log(`validator failed: ${e}`);
  process.exit(1);
}
