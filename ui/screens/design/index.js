// The design screen group: thumbnails, image change requests, deal promotion URLs, image inspection
// and product change alerts. Imported the first time one of its menus opens.
import { loadScreenStyles } from '../kit/screen.js';
import { applyRepThumbnail, renderDesignThumb } from './thumb.js';
import { renderDesignReqHistory, updateDesignReqStatus } from './requests.js';
import { renderDesignDealUrl } from './deal_urls.js';
import { renderDesignInspect } from './inspect.js';
import { markAlertChecked, renderDesignChangeLog } from './change_log.js';

export { renderDesignThumb, renderDesignReqHistory, renderDesignDealUrl, renderDesignInspect, renderDesignChangeLog };

// The page-global operations the drawn rows call, as the rest of the page's globals.
Object.assign(/** @type {any} */ (globalThis), { applyRepThumbnail, updateDesignReqStatus, markAlertChecked });

loadScreenStyles(new URL('./design.css', import.meta.url).pathname);
