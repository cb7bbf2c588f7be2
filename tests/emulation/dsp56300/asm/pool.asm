; More DSP registers in one block than the block writer keeps in host
; registers: all eight R, all eight N, A, B, X, Y and SR, each read and
; written again after the others pushed it aside, across peripheral
; accesses (which call out of the block) and conditional transfers.
	org	x:$10
tab	dc	$000011,$000022,$000033,$000044,$000055,$000066,$000077,$000088
	org	p:$40
; N6 is written first and never read again: it is pushed aside and has to
; reach the register file all the same
start	move	#$777,n6
	move	#$100,r0
	move	#$110,r1
	move	#$120,r2
	move	#$130,r3
	move	#$140,r4
	move	#$150,r5
	move	#$160,r6
	move	#$170,r7
	move	#1,n0
	move	#2,n1
	move	#3,n2
	move	#4,n3
	move	#5,n4
	move	#6,n5
	move	#8,n7
	move	#$123456,x0
	move	#$654321,x1
	move	#$0abcde,y0
	move	#$7edcba,y1
; each address register stepped by its offset: the early ones come back
	move	x0,x:(r0)+n0
	move	x1,x:(r1)+n1
	move	y0,y:(r2)+n2
	move	y1,y:(r3)+n3
	move	x0,x:(r4)+n4
	move	x1,x:(r5)+n5
	move	y0,y:(r6)+
	move	y1,y:(r7)+n7
	add	x0,a	(r0)+n0
	add	y1,b	(r1)+n1
; a peripheral register written and read with everything cached
	movep	x0,x:<<$ffffc4
	movep	x:<<$ffffc4,a
	add	x1,a	(r2)+n2
	tgt	x0,b	r0,r3
	tle	y0,a	r1,r4
	movep	y1,y:<<$ffffc5
	movep	y:<<$ffffc5,b
	add	a,b	(r3)+n3
	move	r0,x:$200
	move	r1,x:$201
	move	r2,x:$202
	move	r3,x:$203
	move	r4,x:$204
	move	r5,x:$205
	move	r6,x:$206
	move	r7,x:$207
	move	n0,y:$200
	move	n7,y:$201
	move	a1,x:$208
	move	b1,x:$209
; registers only: N5, written first, is pushed aside by the eight after it,
; never read again and reaches the register file all the same
	move	#$555,n5
	move	#$11,r0
	move	#$12,r1
	move	#$13,r2
	move	#$14,r3
	move	#$15,r4
	move	#$16,r5
	move	#$17,r6
	move	#$18,r7
	move	#$19,n0
done	jmp	done
