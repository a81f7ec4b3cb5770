// Where the browser tests find the product, the development cloud and the seeded passwords.
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');

export const PRODUCT_EXE = process.env.BRIMVAULT_EXE || path.join(root, 'build/release/bin/brimvault');
export const DEVCLOUD_EXE = process.env.BRIMVAULT_DEVCLOUD_EXE || path.join(root, 'build/release/bin/brimvault-devcloud');
export const PAGE_URL = 'http://127.0.0.1:18583';
export const CLOUD_URL = 'http://127.0.0.1:18600';
export const ADMIN_PASSWORD = 'e2e-admin-pass';
export const STAFF_PASSWORD = 'e2e-staff-pass';
export const CHROMIUM_LAUNCH = {
  executablePath: '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'],
};
