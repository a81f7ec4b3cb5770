// The three programs for the whole picture run.
import { startStandIns } from './stand_ins.js';

export default async function globalSetup() {
  return startStandIns();
}
