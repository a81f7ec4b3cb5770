// After a picture run: fails when a guide names a picture under docs/images/ that the shot list
// does not make, so no guide keeps pointing at a picture nobody renews.
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { missingPictures } from './guide_pictures.js';
import { pictureNames } from './shots.js';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const made = new Set(pictureNames().map((n) => `docs/images/${n}`));
const missing = missingPictures(root, (p) => made.has(p));
if (missing.length > 0) {
  console.error(`screenshots: guides name pictures this run does not make:\n  ${missing.join('\n  ')}`);
  process.exit(1);
}
