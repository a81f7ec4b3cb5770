// The guide pictures (make screenshots): the real page in Debian's chromium against the three
// programs started with fixed seeds and clock. Not part of make test.
import { defineConfig } from '@playwright/test';
import { CHROMIUM_LAUNCH, PAGE_URL } from '../e2e/support/env.js';
import { TIME_ZONE } from './stand_ins.js';

export default defineConfig({
  testDir: '.',
  testMatch: 'pictures.test.js',
  globalSetup: './global-setup.js',
  outputDir: '../../build/screenshots/results',
  workers: 1,
  fullyParallel: false,
  retries: 0,
  reporter: [['list']],
  use: {
    baseURL: PAGE_URL,
    browserName: 'chromium',
    launchOptions: CHROMIUM_LAUNCH,
    locale: 'ko-KR',
    timezoneId: TIME_ZONE,
    deviceScaleFactor: 1,
    trace: 'off',
  },
});
