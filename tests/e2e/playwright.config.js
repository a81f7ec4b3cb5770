// Browser tests against the built product and the development cloud, in Debian's chromium.
import { defineConfig } from '@playwright/test';
import { CHROMIUM_LAUNCH, PAGE_URL } from './support/env.js';

export default defineConfig({
  testDir: './flows',
  testMatch: '**/*.test.js',
  globalSetup: './global-setup.js',
  // Inside build/, which git ignores.
  outputDir: '../../build/e2e-results',
  // One product serves every test: its worker and state file are shared, so tests run one at a time.
  workers: 1,
  fullyParallel: false,
  retries: 0,
  reporter: [['list']],
  use: {
    baseURL: PAGE_URL,
    browserName: 'chromium',
    launchOptions: CHROMIUM_LAUNCH,
    trace: 'off',
  },
});
