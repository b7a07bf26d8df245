import * as React from 'react';

interface Props {
  items: string[];
  onPick?: (item: string) => void;
}

export const List: React.FC<Props> = ({ items, onPick }) => (
  <ul>
    {items.map((item, i) => (
      <li key={i} onClick={() => onPick?.(item)}>
        {item}
      </li>
    ))}
  </ul>
);

function identity<T,>(value: T): T { return value; }
