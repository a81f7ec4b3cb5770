// Which pictures under docs/images/ the guides name: every Markdown image and every <img src> in
// README.md and the Markdown files under docs/, as paths relative to the repository.
import fs from 'node:fs';
import path from 'node:path';

const IMAGES = 'docs/images/';

/**
 * The repository paths of the pictures under docs/images/ that one guide names.
 * @param {string} text the guide's Markdown
 * @param {string} guide the guide's path relative to the repository ("docs/guide/home.md")
 * @returns {string[]}
 */
export function picturesNamed(text, guide) {
  const targets = [];
  for (const m of text.matchAll(/!\[[^\]]*\]\(\s*<?([^)\s>]+)>?(?:\s+"[^"]*")?\s*\)/g)) targets.push(m[1]);
  for (const m of text.matchAll(/<img\b[^>]*\bsrc\s*=\s*["']([^"']+)["']/gi)) targets.push(m[1]);
  const named = new Set();
  for (const target of targets) {
    if (/^[a-z]+:/i.test(target)) continue;  // another site's picture is not made here
    const clean = decodeURI(target.split(/[?#]/)[0]);
    const repoPath = path.posix.normalize(path.posix.join(path.posix.dirname(guide), clean));
    if (repoPath.startsWith(IMAGES)) named.add(repoPath);
  }
  return [...named];
}

/**
 * The guides of the repository at `root`: README.md and every Markdown file under docs/.
 * @param {string} root
 */
export function guideFiles(root) {
  /** @type {string[]} */
  const found = ['README.md'];
  /** @param {string} dir */
  const walk = (dir) => {
    for (const entry of fs.readdirSync(path.join(root, dir), { withFileTypes: true })) {
      const rel = path.posix.join(dir, entry.name);
      if (entry.isDirectory()) walk(rel);
      else if (entry.name.endsWith('.md')) found.push(rel);
    }
  };
  walk('docs');
  return found;
}

/**
 * Pictures named by a guide that are not in `have` (repository paths), as "guide: picture" lines.
 * @param {string} root
 * @param {(repoPath: string) => boolean} have
 */
export function missingPictures(root, have) {
  const missing = [];
  for (const guide of guideFiles(root)) {
    const text = fs.readFileSync(path.join(root, guide), 'utf8');
    for (const picture of picturesNamed(text, guide)) if (!have(picture)) missing.push(`${guide}: ${picture}`);
  }
  return missing;
}
