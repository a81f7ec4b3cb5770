// The guides' pictures: which image references count, and that every picture a guide under docs/
// (or the README) names is in docs/images/.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { missingPictures, picturesNamed } from '../screenshots/guide_pictures.js';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

test('picturesNamed reads Markdown images and img tags relative to the guide', () => {
  const cases = [
    { name: 'markdown image from a guide page', guide: 'docs/guide/home.md', text: '![홈](../images/home-1440.png)', want: ['docs/images/home-1440.png'] },
    { name: 'from the README', guide: 'README.md', text: '![home](docs/images/home-1440.png "title")', want: ['docs/images/home-1440.png'] },
    { name: 'img tag', guide: 'README.md', text: '<img src="docs/images/login-1440.png" width="480" alt="">', want: ['docs/images/login-1440.png'] },
    { name: 'angle brackets and a fragment', guide: 'docs/x.md', text: '![a](<images/a.png#x>)', want: ['docs/images/a.png'] },
    { name: 'percent-encoded name', guide: 'docs/x.md', text: '![a](images/%ED%99%88.png)', want: ['docs/images/홈.png'] },
    { name: 'another site', guide: 'README.md', text: '![b](https://example.com/docs/images/a.png)', want: [] },
    { name: 'outside docs/images', guide: 'README.md', text: '![i](ui/icon.png)', want: [] },
    { name: 'a link is not a picture', guide: 'README.md', text: '[see](docs/images/a.png)', want: [] },
    { name: 'named twice counts once', guide: 'README.md', text: '![a](docs/images/a.png) ![b](docs/images/a.png)', want: ['docs/images/a.png'] },
  ];
  for (const c of cases) assert.deepEqual(picturesNamed(c.text, c.guide), c.want, c.name);
});

test('every picture a guide names is in docs/images', () => {
  const missing = missingPictures(root, (p) => fs.existsSync(path.join(root, p)));
  assert.deepEqual(missing, [], `guides name pictures that do not exist:\n${missing.join('\n')}`);
});
