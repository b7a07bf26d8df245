import React, { useState } from 'react';

export function Counter({ start = 0 }) {
  const [count, setCount] = useState(start);
  return (
    <div className="counter" data-count={count}>
      <button onClick={() => setCount(count + 1)}>+</button>
      {count > 10 ? <strong>Many</strong> : <span>{count}</span>}
      {/* a comment */}
    </div>
  );
}
