// The product the stock list's "옵션재고 보기" last chose (`__selectedOptionGID`): set once, never
// cleared, so every later opening of the option master starts from it.
export const selection = { gid: '' };
